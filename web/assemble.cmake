# Puts the page together: index.html with page.css, the module (follower.js)
# and page.js written into it, and each samples/NAME.MODE.txt as a feed the
# page offers. Run by CMake: cmake -D source=DIR -D module=FILE -D output=FILE -P assemble.cmake
file(READ "${source}/index.html" page)
file(READ "${source}/page.css" style)
file(READ "${module}" module_text)
file(READ "${source}/page.js" script)

set(sample_blocks "")
file(GLOB samples "${source}/samples/*.txt")
list(SORT samples)
foreach(sample IN LISTS samples)
  get_filename_component(name "${sample}" NAME)
  string(REGEX MATCH "^([a-z0-9_]+)\\.(snapshots|live|occupancy|camera)\\.txt$" matched "${name}")
  if(NOT matched)
    message(FATAL_ERROR "${name}: sample feeds are named NAME.MODE.txt")
  endif()
  file(READ "${sample}" feed)
  string(FIND "${feed}" "</" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${name} holds \"</\": it cannot go inside the page")
  endif()
  string(APPEND sample_blocks
    "<script type=\"text/plain\" class=\"sample\" data-name=\"${CMAKE_MATCH_1}\" "
    "data-mode=\"${CMAKE_MATCH_2}\">\n${feed}</script>\n")
endforeach()

# Text inside a script element ends at the first "</script".
foreach(text module_text script)
  string(FIND "${${text}}" "</script" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${text} holds \"</script\": it cannot go inside the page")
  endif()
endforeach()

string(REPLACE "%%STYLE%%" "${style}" page "${page}")
string(REPLACE "%%SAMPLES%%" "${sample_blocks}" page "${page}")
string(REPLACE "%%MODULE%%" "${module_text}" page "${page}")
string(REPLACE "%%SCRIPT%%" "${script}" page "${page}")
file(WRITE "${output}" "${page}")
