# wxWidgets 3.2 on GTK 3 and cairo. FindwxWidgets gives variables only, so the toolkit is wrapped in
# an interface target with its headers as SYSTEM includes.
find_package(wxWidgets 3.2 REQUIRED COMPONENTS webview stc gl aui propgrid xrc html adv xml core base)

add_library(yoreva_wx INTERFACE)
add_library(yoreva::wx ALIAS yoreva_wx)
target_include_directories(yoreva_wx SYSTEM INTERFACE ${wxWidgets_INCLUDE_DIRS})
target_compile_definitions(yoreva_wx INTERFACE ${wxWidgets_DEFINITIONS})
# Flags such as -pthread that wx-config gives besides the definitions and include folders.
separate_arguments(yoreva_wx_flags UNIX_COMMAND "${wxWidgets_CXX_FLAGS}")
list(FILTER yoreva_wx_flags EXCLUDE REGEX "^-[DI]")
target_compile_options(yoreva_wx INTERFACE ${yoreva_wx_flags})
target_link_libraries(yoreva_wx INTERFACE ${wxWidgets_LIBRARIES})

yoreva_pkg(cairo cairo)
