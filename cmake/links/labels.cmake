# The items' labels draw their text with cairo.
target_link_libraries(yoreva_core PUBLIC yoreva::label_cairo)
