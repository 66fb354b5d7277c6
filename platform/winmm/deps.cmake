list(APPEND deps yoreva::rtmidi)
