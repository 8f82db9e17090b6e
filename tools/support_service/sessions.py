"""Registered devices and their support sessions, shared by the agent and technician sides."""

import threading
from dataclasses import dataclass

WAITING = "waiting_for_technician"
CONSENT_REQUESTED = "consent_requested"
CONSENT_GRANTED = "consent_granted"
DECLINED = "declined"


@dataclass
class Session:
    code: str
    device_id: str
    name: str
    platform: str
    public_key: str
    state: str = WAITING
    offer: str | None = None
    answer: str | None = None
    native_offer: str | None = None
    native_answer: str | None = None
    # When the agent first fetched the native answer (ms since the epoch), and what the
    # technician's page last reported about the video it decoded.
    native_answer_fetched_at: float | None = None
    technician_report: dict | None = None


class Sessions:
    """Sessions by code; the code is the device's remote ID."""

    def __init__(self):
        self._lock = threading.Lock()
        self._by_code = {}

    def register(self, code, device_id, name, platform, public_key):
        """Opens a fresh session; False when the remote ID belongs to another key."""
        with self._lock:
            known = self._by_code.get(code)
            if known is not None and known.public_key != public_key:
                return False
            self._by_code[code] = Session(code, device_id, name, platform, public_key)
            return True

    def update(self, code, change):
        """Runs `change(session)` under the lock; None when there is no such session."""
        with self._lock:
            session = self._by_code.get(code)
            return None if session is None else change(session)
