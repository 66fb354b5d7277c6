# Capture nodes through libv4l2; the Virtual Camera encodes MJPG and reads PNG and JPEG pictures.
list(APPEND deps yoreva::v4l2 yoreva::jpeg yoreva::png)
