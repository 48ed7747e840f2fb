# Message dialogs as Windows task dialogs (common controls 6).
target_sources(tarvuno_dialog PRIVATE ${CMAKE_CURRENT_LIST_DIR}/message_dialog.cpp)
