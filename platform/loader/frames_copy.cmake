# Makes the program's code built for its frames into one object that links
# beside the program's own code, at build time:
#   cmake -DOUT=copy.o -DOBJECTS="a.o|b.o" -DENTRY=program_frames_copy
#         -DLINKER=ld -DNM=nm -DOBJCOPY=objcopy -P frames_copy.cmake
# The objects are joined into one (ld -r), then every symbol they define,
# local ones too, is renamed NAME.frames, all but ENTRY: the demangler reads
# the suffix as a clone of the same function ("kolmio(...) [clone .frames]"),
# so the frames keep the program's names, and the copy's functions are told
# from the platform's by it.  References between the objects are renamed
# with their definitions; those to the platform stay as they are.
cmake_policy(VERSION 3.25)
string(REPLACE "|" ";" OBJECTS "${OBJECTS}")
set(joined ${OUT}.joined)
set(renames ${OUT}.renames)
execute_process(COMMAND ${LINKER} -r -o ${joined} ${OBJECTS} COMMAND_ERROR_IS_FATAL ANY)
execute_process(COMMAND ${NM} --defined-only --format=just-symbols ${joined}
  OUTPUT_VARIABLE symbols COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" symbols "${symbols}")
list(REMOVE_DUPLICATES symbols)
set(lines "")
foreach(symbol IN LISTS symbols)
  if(NOT symbol STREQUAL "" AND NOT symbol STREQUAL ENTRY)
    string(APPEND lines "${symbol} ${symbol}.frames\n")
  endif()
endforeach()
file(WRITE ${renames} "${lines}")
execute_process(COMMAND ${OBJCOPY} --redefine-syms=${renames} ${joined} ${OUT} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${joined} ${renames})
