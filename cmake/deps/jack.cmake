# libjack (jackd2's, or PipeWire's JACK library in its place): the JACK audio driver.
yoreva_pkg(jack jack)
