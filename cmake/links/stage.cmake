# The stage canvas realizes its windows through GTK.
target_link_libraries(yoreva_app PRIVATE yoreva::gtk3)
