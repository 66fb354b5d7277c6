# The drag source's picture sets its input shape through GTK.
target_link_libraries(yoreva_ui PRIVATE yoreva::gtk3)
