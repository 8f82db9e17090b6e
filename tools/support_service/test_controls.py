"""What tests may do to the service: make it fail on purpose and read what it received."""

import threading
from dataclasses import dataclass, field

AGENT_PATHS = "/v1/tessel/"


@dataclass
class Fault:
    status: int | None = None      # answer with this status
    body: str | None = None        # answer 200 with this body instead of the real reply
    delay: float = 0.0             # seconds to wait before answering
    redirects: int = 0             # send this many redirects before the real reply
    untrusted: bool = False        # present a certificate that the agent does not trust
    cut_body: bool = False         # close the connection before the whole body is sent
    hang_up: bool = False          # close the connection without answering, after any redirects
    partial_head: str = ""         # with hang_up: send this start of a reply head first
    set_cookie: str | None = None  # send this Set-Cookie header with every reply
    path_contains: str = AGENT_PATHS


@dataclass
class Received:
    method: str
    path: str
    headers: dict
    body: bytes = field(repr=False)
    # Set once the service has acted on the request (its reply chosen, any state changed).
    applied: bool = field(default=False, repr=False)

    def as_json(self):
        return {"method": self.method, "path": self.path, "headers": self.headers,
                "body_hex": self.body.hex()}


class TestControls:
    def __init__(self):
        self._lock = threading.Lock()
        self._fault = Fault()
        self._received = []

    def set_fault(self, **settings):
        with self._lock:
            self._fault = Fault(**settings)

    def clear_fault(self):
        self.set_fault()

    def fault_for(self, path):
        """The fault for a request on `path`, or None when it is to be answered as usual."""
        with self._lock:
            fault = self._fault
        return fault if fault.path_contains in path else None

    def untrusted(self):
        with self._lock:
            return self._fault.untrusted

    def record(self, received):
        """Keeps the request in the order of arrival; tests see it once it is applied."""
        with self._lock:
            self._received.append(received)

    def applied(self, received):
        with self._lock:
            received.applied = True

    def received(self):
        """The requests the service has acted on: a test that sees one also sees its effect."""
        with self._lock:
            return [item for item in self._received if item.applied]

    def clear_received(self):
        with self._lock:
            self._received.clear()
