# The UI toolkit draws with cairo into wxWidgets windows.
target_link_libraries(yoreva_ui PUBLIC yoreva::wx yoreva::cairo yoreva::opencv yoreva::boost)
