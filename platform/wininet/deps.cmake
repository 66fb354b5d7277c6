list(APPEND deps yoreva::curl)
