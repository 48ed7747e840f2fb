target_sources(tarvuno_desktop PRIVATE ${CMAKE_CURRENT_LIST_DIR}/dbus_notifications.cpp
  ${CMAKE_CURRENT_LIST_DIR}/gtk_open.cpp)
target_link_libraries(tarvuno_desktop PRIVATE PkgConfig::GTK)
