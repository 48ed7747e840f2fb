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
