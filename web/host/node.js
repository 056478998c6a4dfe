// Before a program starts under node: its name is the program's, as the
// native one's is (node would give the path of this .js file).
Module["thisProgram"] = process.argv[1].replace(/\.js$/, "");
