list(APPEND deps platform_com yoreva::alsa yoreva::gio)
