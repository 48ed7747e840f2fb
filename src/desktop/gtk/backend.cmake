target_sources(tarvuno_desktop PRIVATE ${CMAKE_CURRENT_LIST_DIR}/notification.cpp
  ${CMAKE_CURRENT_LIST_DIR}/open.cpp)
target_link_libraries(tarvuno_desktop PRIVATE PkgConfig::GTK)
