"""free_port(): a loopback TCP port nothing listens on at the moment of asking, for a program
that must be told its port before it starts (the Message Monitor, a web server). Another
process may take it in between: callers start what uses it at once."""
import socket


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]
