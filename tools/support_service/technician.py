"""The technician's side: ask a device for a connection, follow its answer, trade SDP.

The routes live under /technician/ and are kept apart from the agent's API. A browser page
(technician_page/) plays the technician with them and reports what it decoded.
"""

from pathlib import Path

import sessions as states
from replies import Reply, json_object, json_reply, empty_reply, status_reply

PREFIX = ["technician"]
PAGE_FOLDER = Path(__file__).resolve().parent / "technician_page"
# The page loads nothing but its own script and talks only to this service.
PAGE_POLICY = "default-src 'none'; script-src 'self'; connect-src 'self'; media-src 'self'"
PAGE_FILES = {"view": ("view.html", "text/html; charset=utf-8"),
              "view.js": ("view.js", "text/javascript; charset=utf-8")}


class TechnicianDesk:
    """Technician actions; each returns None when the remote ID has no session."""

    def __init__(self, sessions):
        self._sessions = sessions

    def request_connection(self, remote_id):
        def ask(session):
            # A new request starts a new exchange: nothing of an earlier one is reused.
            session.state = states.CONSENT_REQUESTED
            session.offer = session.answer = None
            session.native_offer = session.native_answer = None
            session.native_answer_fetched_at = session.technician_report = None
            return True

        return self._sessions.update(remote_id, ask)

    def state(self, remote_id):
        return self._sessions.update(remote_id, lambda session: session.state)

    def native_offer(self, remote_id):
        return self._sessions.update(remote_id, lambda session: [session.native_offer])

    def post_native_answer(self, remote_id, sdp):
        return self._set(remote_id, "native_answer", sdp)

    def post_offer(self, remote_id, sdp):
        return self._set(remote_id, "offer", sdp)

    def answer(self, remote_id):
        return self._sessions.update(remote_id, lambda session: [session.answer])

    def store_report(self, remote_id, report):
        return self._set(remote_id, "technician_report", report)

    def report(self, remote_id):
        """The page's last report and when the agent fetched the answer; {} before both."""
        def read(session):
            return {**(session.technician_report or {}),
                    "native_answer_fetched_at": session.native_answer_fetched_at}

        return self._sessions.update(remote_id, read)

    def _set(self, remote_id, name, value):
        def store(session):
            setattr(session, name, value)
            return True

        return self._sessions.update(remote_id, store)


def _sdp_of(body):
    value = json_object(body)
    sdp = None if value is None else value.get("sdp")
    return sdp if isinstance(sdp, str) else None


def _page_reply(action):
    name, content_type = PAGE_FILES[action]
    return Reply(200, (PAGE_FOLDER / name).read_bytes(),
                 {"Content-Type": content_type, "Content-Security-Policy": PAGE_POLICY,
                  "Cache-Control": "no-store"})


def _sdp_reply(found):
    if found is None or found[0] is None:
        return status_reply(404)
    return json_reply({"sdp": found[0]})


class TechnicianRoutes:
    """GET  /technician/{remote_id}/state          -> {"state": ...}
    POST /technician/{remote_id}/connect        -> {}
    GET  /technician/{remote_id}/native-offer   -> {"sdp": ...} or 404
    POST /technician/{remote_id}/native-answer  {"sdp": ...}
    POST /technician/{remote_id}/offer          {"sdp": ...}
    GET  /technician/{remote_id}/answer         -> {"sdp": ...} or 404
    GET  /technician/{remote_id}/view           -> the technician's page (and view.js)
    POST /technician/{remote_id}/report         {...} what the page decoded
    GET  /technician/{remote_id}/report         -> that report and native_answer_fetched_at
    """

    def __init__(self, desk):
        self._desk = desk

    def handles(self, segments):
        return segments[:1] == PREFIX

    def dispatch(self, method, segments, query, body):
        if len(segments) != 3:
            return status_reply(404)
        remote_id, action = segments[1], segments[2]
        route = (method, action)
        if method == "GET" and action in PAGE_FILES:
            # Any remote ID gets the page; the page itself finds out whether it is registered.
            return _page_reply(action)
        if route == ("GET", "report"):
            report = self._desk.report(remote_id)
            return status_reply(404) if report is None else json_reply(report)
        if route == ("POST", "report"):
            report = json_object(body)
            if report is None:
                return status_reply(400)
            return self._done(self._desk.store_report(remote_id, report))
        if route == ("GET", "state"):
            state = self._desk.state(remote_id)
            return status_reply(404) if state is None else json_reply({"state": state})
        if route == ("POST", "connect"):
            return self._done(self._desk.request_connection(remote_id))
        if route == ("GET", "native-offer"):
            return _sdp_reply(self._desk.native_offer(remote_id))
        if route == ("GET", "answer"):
            return _sdp_reply(self._desk.answer(remote_id))
        if route in (("POST", "native-answer"), ("POST", "offer")):
            sdp = _sdp_of(body)
            if sdp is None:
                return status_reply(400)
            post = self._desk.post_native_answer if action == "native-answer" else \
                self._desk.post_offer
            return self._done(post(remote_id, sdp))
        return status_reply(404)

    @staticmethod
    def _done(found):
        return status_reply(404) if found is None else empty_reply()
