# V4L2 device access through libv4l2, under the webcam layer.
yoreva_pkg(v4l2 libv4l2)
