# Links the system library from its modules: OUTPUT holds the modules of FILES one after another.
# A module's file-wide statics (named s_...) go to the top of the library: after the first function
# the language would take them as that function's own.
set(statics "")
set(library "")
foreach(module ${FILES})
  file(READ ${module} text)
  string(REGEX MATCHALL "(^|\n)STATIC s_[^\n]*" found "${text}")
  foreach(line ${found})
    string(STRIP "${line}" line)
    string(APPEND statics "${line}\n")
  endforeach()
  string(REGEX REPLACE "(^|\n)STATIC s_[^\n]*" "\\1" text "${text}")
  string(APPEND library "${text}\n")
endforeach()
file(WRITE ${OUTPUT} "${statics}${library}")
