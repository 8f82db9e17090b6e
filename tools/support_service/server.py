"""The HTTPS server: TLS per connection, recording, injected faults, then the routes."""

import ssl
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import parse_qs, unquote, urlsplit

import certificates
from replies import Reply, status_reply
from test_controls import Received

REDIRECT_PREFIX = "/_redirect/"
IO_TIMEOUT_SECONDS = 120


def _context(folder, certificate, key):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.load_cert_chain(folder / certificate, folder / key)
    return context


def _redirect(remaining, target):
    return Reply(307, b"", {"Location": f"{REDIRECT_PREFIX}{remaining}{target}"})


def _follow_redirect(path):
    """Either the next hop of a redirect chain, or the path that the chain leads to."""
    remaining, _, target = path[len(REDIRECT_PREFIX):].partition("/")
    target = "/" + target
    if remaining.isdigit() and int(remaining) > 0:
        return _redirect(int(remaining) - 1, target), target
    return None, target


def _query(text):
    # One value per key; a repeated key is as good as absent.
    return {key: values[0] for key, values in parse_qs(text, keep_blank_values=True).items()
            if len(values) == 1}


class SupportServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port, certificate_folder, route_groups, controls):
        self.route_groups = route_groups
        self.controls = controls
        self._trusted = _context(certificate_folder, certificates.SERVER_CERT,
                                 certificates.SERVER_KEY)
        self._untrusted = _context(certificate_folder, certificates.UNTRUSTED_CERT,
                                   certificates.UNTRUSTED_KEY)
        super().__init__(("127.0.0.1", port), Handler)

    def get_request(self):
        connection, address = self.socket.accept()
        context = self._untrusted if self.controls.untrusted() else self._trusted
        # The handshake runs on the connection's own thread, not in the accept loop.
        return context.wrap_socket(connection, server_side=True,
                                   do_handshake_on_connect=False), address

    def handle_error(self, request, client_address):
        pass  # a client that gives up (time-out, refused certificate) is routine here


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "LintovaLocalSupport/1"

    def setup(self):
        self.request.settimeout(IO_TIMEOUT_SECONDS)
        self.request.do_handshake()
        super().setup()

    def log_message(self, format, *args):
        pass

    def do_GET(self):
        self._serve()

    def do_POST(self):
        self._serve()

    def _serve(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length > 0 else b""
        headers = {name.lower(): value for name, value in self.headers.items()}
        received = Received(self.command, self.path, headers, body)
        self.server.controls.record(received)
        fault = self.server.controls.fault_for(self.path)
        reply = self._reply(body, fault)
        self.server.controls.applied(received)
        if reply is None:
            self._hang_up(fault.partial_head)
            return
        if fault is not None and fault.set_cookie is not None:
            reply.headers["Set-Cookie"] = fault.set_cookie
        self._send(reply, cut_body=fault is not None and fault.cut_body)

    def _reply(self, body, fault):
        """The reply to send, or None to hang up without one."""
        path = self.path
        if path.startswith(REDIRECT_PREFIX):
            hop, path = _follow_redirect(path)
            if hop is not None:
                return hop
        elif fault is not None:
            time.sleep(fault.delay)
            if fault.redirects > 0:
                return _redirect(fault.redirects - 1, path)
            if fault.status is not None:
                return status_reply(fault.status)
            if fault.body is not None:
                return Reply(200, fault.body.encode("utf-8"),
                             {"Content-Type": "application/json"})
        if fault is not None and fault.hang_up:
            return None
        return self._route(path, body)

    def _route(self, path, body):
        parts = urlsplit(path)
        # Split before decoding, so an encoded "/" stays inside its segment.
        segments = [unquote(segment) for segment in parts.path.split("/")[1:]]
        for group in self.server.route_groups:
            if group.handles(segments):
                return group.dispatch(self.command, segments, _query(parts.query), body)
        return status_reply(404)

    def _hang_up(self, partial_head):
        """Closes the connection in good order after `partial_head`, so that nothing but the
        missing end of the head tells the client that the reply is incomplete."""
        self.wfile.write(partial_head.encode("latin-1"))
        self.request.unwrap()
        self.close_connection = True

    def _send(self, reply, cut_body=False):
        self.send_response(reply.status)
        for name, value in reply.headers.items():
            self.send_header(name, value)
        # A cut body promises one byte more than it sends, then the connection closes.
        self.send_header("Content-Length", str(len(reply.body) + (1 if cut_body else 0)))
        self.send_header("Connection", "close")
        self.end_headers()
        self.wfile.write(reply.body)
        self.close_connection = True
