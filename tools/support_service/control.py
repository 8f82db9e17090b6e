"""Test controls over standard input and output: one JSON object per line each way.

Kept off the network so that a fault (an untrusted certificate, a slow answer) never
stands in the way of the test that set it.
"""

import json
import sys


class ControlLoop:
    def __init__(self, controls, desk):
        self._controls = controls
        self._desk = desk
        self._operations = {
            "fault": lambda request: controls.set_fault(**request.get("fault", {})),
            "clear_fault": lambda request: controls.clear_fault(),
            "received": lambda request: {
                "requests": [item.as_json() for item in controls.received()]},
            "clear_received": lambda request: controls.clear_received(),
            "request_connection": lambda request: self._found(
                desk.request_connection(request["remote_id"])),
            "state": lambda request: self._found(desk.state(request["remote_id"]), "state"),
            "native_offer": lambda request: self._sdp(desk.native_offer(request["remote_id"])),
            "post_native_answer": lambda request: self._found(
                desk.post_native_answer(request["remote_id"], request["sdp"])),
            "post_offer": lambda request: self._found(
                desk.post_offer(request["remote_id"], request["sdp"])),
            "answer": lambda request: self._sdp(desk.answer(request["remote_id"])),
            "technician_report": lambda request: self._found(
                desk.report(request["remote_id"]), "report"),
        }

    @staticmethod
    def _found(value, key=None):
        if value is None:
            raise LookupError("no session for this remote ID")
        return {key: value} if key else None

    @staticmethod
    def _sdp(found):
        if found is None:
            raise LookupError("no session for this remote ID")
        return {"sdp": found[0]}

    def run(self):
        """Answers requests until standard input closes."""
        for line in sys.stdin:
            try:
                request = json.loads(line)
                result = self._operations[request["op"]](request) or {}
                answer = {"ok": True, **result}
            except Exception as error:  # the test sees the reason instead of a dead service
                answer = {"ok": False, "error": f"{type(error).__name__}: {error}"}
            print(json.dumps(answer, separators=(",", ":")), flush=True)
