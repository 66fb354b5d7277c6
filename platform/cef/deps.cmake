# Browsers are the toolkit's web views on WebKitGTK; URL requests go through the HTTP layer.
pkg_check_modules(webkit2gtk REQUIRED IMPORTED_TARGET webkit2gtk-4.0)
list(APPEND deps yoreva::wx PkgConfig::webkit2gtk platform_wininet)
