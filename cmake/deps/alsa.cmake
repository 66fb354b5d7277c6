# ALSA: the devices under the audio session layer (platform/wasapi).
yoreva_pkg(alsa alsa)
