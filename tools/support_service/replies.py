"""Replies as the routes give them to the server: a status, a body and extra headers."""

import json
from dataclasses import dataclass, field


@dataclass
class Reply:
    status: int
    body: bytes = b""
    headers: dict = field(default_factory=dict)


def json_reply(value, status=200):
    return Reply(status, json.dumps(value, separators=(",", ":")).encode("utf-8"),
                 {"Content-Type": "application/json"})


def empty_reply():
    return json_reply({})


def status_reply(status):
    return json_reply({"error": status}, status)


def json_object(body):
    """The request body as a JSON object, or None when it is anything else."""
    try:
        value = json.loads(body.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        return None
    return value if isinstance(value, dict) else None
