# The GTK 3 + WebKitGTK window host; its headers stay inside the backend.
target_sources(tarvuno_host PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/gtk_platform.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk_window.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk_window_state.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk_window_geometry.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk_window_pointer.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk_monitor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk_cursor.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk_print.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk_file_drop.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk_theme.cpp
  ${CMAKE_CURRENT_LIST_DIR}/host_channel.cpp)
embed_text(tarvuno_host kHostIpcScript ${CMAKE_CURRENT_LIST_DIR}/ipc.js)
embed_text(tarvuno_host kHostWorldScript ${CMAKE_CURRENT_LIST_DIR}/host_world.js)
embed_text(tarvuno_host kPageConsoleScript ${CMAKE_CURRENT_LIST_DIR}/page_console.js)
embed_text(tarvuno_host kPageConsoleWorldScript ${CMAKE_CURRENT_LIST_DIR}/page_console_world.js)
# The print dialog is GTK's Unix one.
pkg_check_modules(GTK_UNIX_PRINT REQUIRED IMPORTED_TARGET gtk+-unix-print-3.0)
target_link_libraries(tarvuno_host PRIVATE PkgConfig::GTK PkgConfig::WEBKIT PkgConfig::GTK_UNIX_PRINT
  tarvuno_text)
# The web-process extension that keeps the page functions of each document compiled
# (gtk_page_function_extension.cpp), alone in its folder beside tarvuno-shell (src/app): the
# engine loads every module there. Without it, page functions are evaluated as scripts.
set(page_functions_dir ${PROJECT_BINARY_DIR}/src/app/web-extensions)
pkg_check_modules(WEBKIT_WEB_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
add_library(tarvuno_page_functions MODULE ${CMAKE_CURRENT_LIST_DIR}/gtk_page_function_extension.cpp)
target_include_directories(tarvuno_page_functions PRIVATE ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(tarvuno_page_functions PRIVATE PkgConfig::WEBKIT_WEB_EXTENSION)
# It runs in the engine's web process, which carries no sanitizer runtime.
target_compile_options(tarvuno_page_functions PRIVATE -fno-sanitize=all)
set_target_properties(tarvuno_page_functions PROPERTIES PREFIX "" OUTPUT_NAME tarvuno-page-functions
                      LIBRARY_OUTPUT_DIRECTORY ${page_functions_dir})
add_dependencies(tarvuno_host tarvuno_page_functions)
