target_sources(tarvuno_dialog PRIVATE ${CMAKE_CURRENT_LIST_DIR}/message_dialog.cpp)
target_link_libraries(tarvuno_dialog PRIVATE PkgConfig::GTK)
