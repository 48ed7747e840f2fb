# Toasts go through the Windows Runtime, whose headers no package here provides; until they come,
# the Windows build has the open service and the portable part of the notification service only,
# and no `show_notification`.
target_sources(tarvuno_desktop PRIVATE ${CMAKE_CURRENT_LIST_DIR}/open.cpp)
target_link_libraries(tarvuno_desktop PRIVATE shell32)
