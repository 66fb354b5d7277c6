# The checker's window is a toolkit dialog; the feed is read with rapidxml.
list(APPEND deps yoreva::wx yoreva::rapidxml)
