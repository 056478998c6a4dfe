// frames.h: the program's own call stack at a traced event: its functions
// (WinMain, MainWndProcS, MyDraw, kolmio, ...), from the return addresses on
// the machine stack (the unwinder), named from the executable's symbol
// table, each address looked up once and cached.
//
// Only the program's code counts: the platform's functions (its namespaces
// and the operations of windows.h), main and the libraries are left out.
// Optimised code has the frames the compiler left: a function it inlined,
// or a call it turned into a jump (a tail call), has no frame of its own.
// So the build adds a copy of the program's code with neither, whose
// symbols carry a suffix (loader/module.h, ProgramCopy); in an executable
// that holds it, its functions alone are the program's, by their names
// without the suffix.
//
// The stacks of a run form one tree: a node is a function called from its
// parent's stack; node 0 is the empty stack.  Nothing here runs unless the
// trace asks for frames, so an untraced run pays nothing.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat::frames {

struct Node {
    uint32_t parent;   // 0 for a function called from no program code
    std::string name;  // as the program names it ("kolmio")
};

// Reads the executable's symbol table; false with a one-line reason where
// the frames cannot be read (no symbol table), and capture() gives 0.
bool start(std::string* why);
// Forgets the tree and the cache.
void stop();

// The program's stack now, as a node of the tree (0: none of its code).
uint32_t capture();

// The tree so far; node 0 is the empty stack.
const std::vector<Node>& nodes();

// The names from the outermost to node's own: "WinMain", ..., "kolmio".
std::vector<std::string> path(uint32_t node);

}  // namespace plat::frames
