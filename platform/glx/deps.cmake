list(APPEND deps yoreva::gl yoreva::x11)
