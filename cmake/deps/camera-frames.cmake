# TurboJPEG, libjpeg-turbo's own one-call API: the independent decoder that the camera-frame
# tests and benchmark compare MJPG frames with.
yoreva_pkg(turbojpeg libturbojpeg)
