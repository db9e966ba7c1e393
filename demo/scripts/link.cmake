# Links the system library from its modules: OUTPUT holds the modules of FILES one after another.
set(library "")
foreach(module ${FILES})
  file(READ ${module} text)
  string(APPEND library "${text}\n")
endforeach()
file(WRITE ${OUTPUT} "${library}")
