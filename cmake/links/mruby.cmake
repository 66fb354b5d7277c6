# The visual effects run their scripts in mruby.
target_link_libraries(yoreva_core PUBLIC yoreva::mruby)
