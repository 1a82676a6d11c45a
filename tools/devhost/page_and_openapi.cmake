# The development host's API document and control page, included by this
# folder's CMakeLists.txt after vexa-devhost is declared. They live in a small
# library of their own so that tests can build them without the server.

# The page's files become a C++ source at build time (embed_page.cmake).
file(GLOB VEXA_PAGE_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/page/*)
set(VEXA_PAGE_SOURCE ${CMAKE_CURRENT_BINARY_DIR}/page_files.cpp)
add_custom_command(
  OUTPUT ${VEXA_PAGE_SOURCE}
  COMMAND ${CMAKE_COMMAND} -DPAGE_DIR=${CMAKE_CURRENT_LIST_DIR}/page -DOUTPUT=${VEXA_PAGE_SOURCE}
          -P ${CMAKE_CURRENT_LIST_DIR}/embed_page.cmake
  DEPENDS ${VEXA_PAGE_FILES} ${CMAKE_CURRENT_LIST_DIR}/embed_page.cmake
  COMMENT "Embedding the development host's page"
  VERBATIM)

add_library(vexa_devhost_docs STATIC
  ${CMAKE_CURRENT_LIST_DIR}/document_node.cpp
  ${CMAKE_CURRENT_LIST_DIR}/exported_api.cpp
  ${CMAKE_CURRENT_LIST_DIR}/openapi.cpp
  ${CMAKE_CURRENT_LIST_DIR}/page.cpp
  ${VEXA_PAGE_SOURCE})
vexa_beside_include_root(vexa_devhost_docs PUBLIC)
target_link_libraries(vexa_devhost_docs PUBLIC vexa_host PRIVATE vexa_devhost_json vexa_warnings)

if(TARGET vexa-devhost)
  target_link_libraries(vexa-devhost PRIVATE vexa_devhost_docs)
endif()
