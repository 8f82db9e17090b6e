"""The seven requests of the agent under /v1/tessel/."""

import time

import sessions as states
from replies import json_object, json_reply, empty_reply, status_reply

PREFIX = ["v1", "tessel"]


def _strings(value, keys):
    return all(isinstance(value.get(key), str) for key in keys)


class AgentRoutes:
    def __init__(self, sessions):
        self._sessions = sessions

    def handles(self, segments):
        return segments[:2] == PREFIX

    def dispatch(self, method, segments, query, body):
        rest = segments[2:]
        if rest == ["start"] and method == "POST":
            return self._register(body)
        if len(rest) < 2:
            return status_reply(404)
        code, action = rest[0], "/".join(rest[1:])
        if method == "GET":
            key = query.get("public_key")
            if not isinstance(key, str):
                return status_reply(400)
            return self._read(code, action, key)
        if method == "POST":
            return self._write(code, action, json_object(body))
        return status_reply(405)

    def _register(self, body):
        request = json_object(body)
        keys = ("code", "device_id", "name", "platform", "public_key")
        if request is None or not _strings(request, keys):
            return status_reply(400)
        if not request["code"] or not request["public_key"]:
            return status_reply(400)
        if not self._sessions.register(*(request[key] for key in keys)):
            return status_reply(409)
        return json_reply({"code": request["code"]})

    def _read(self, code, action, public_key):
        fields = {"status": "state", "webrtc/offer": "offer",
                  "webrtc/native-answer": "native_answer"}
        if action not in fields:
            return status_reply(404)

        def read(session):
            if session.public_key != public_key:
                return status_reply(403)
            value = getattr(session, fields[action])
            if value is None:
                return status_reply(404)
            if action == "webrtc/native-answer" and session.native_answer_fetched_at is None:
                session.native_answer_fetched_at = time.time() * 1000
            return json_reply({"state": value} if action == "status" else {"sdp": value})

        return self._sessions.update(code, read) or status_reply(404)

    def _write(self, code, action, request):
        if action not in ("consent", "webrtc/answer", "webrtc/native-offer"):
            return status_reply(404)
        if request is None or not isinstance(request.get("public_key"), str):
            return status_reply(400)

        def write(session):
            if session.public_key != request["public_key"]:
                return status_reply(403)
            if action == "consent":
                return _consent(session, request.get("allow"))
            if not isinstance(request.get("sdp"), str):
                return status_reply(400)
            if action == "webrtc/answer":
                session.answer = request["sdp"]
            else:
                session.native_offer = request["sdp"]
            return empty_reply()

        return self._sessions.update(code, write) or status_reply(404)


def _consent(session, allow):
    if not isinstance(allow, bool):
        return status_reply(400)
    # Only a pending technician request can be answered.
    if session.state != states.CONSENT_REQUESTED:
        return status_reply(409)
    session.state = states.CONSENT_GRANTED if allow else states.DECLINED
    return json_reply({"state": session.state})
