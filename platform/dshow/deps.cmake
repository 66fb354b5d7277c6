# Capture nodes through libv4l2; the Virtual Camera encodes MJPG and reads PNG and JPEG pictures.
list(APPEND deps yoreva::v4l2 yoreva::jpeg yoreva::png)
# The property window of capture filters is a toolkit dialog.
list(APPEND deps yoreva::wx)
