"""The service's own local CA and certificates, made with openssl once and reused."""

import fcntl
import os
import secrets
import subprocess
import tempfile
from pathlib import Path

CA_CERT = "ca.pem"
CA_KEY = "ca.key"
SERVER_CERT = "server.pem"
SERVER_KEY = "server.key"
UNTRUSTED_CERT = "untrusted.pem"
UNTRUSTED_KEY = "untrusted.key"

SERVER_NAMES = "subjectAltName=DNS:localhost,IP:127.0.0.1"
EC_KEY = ["-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"]


def _openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True, stdout=subprocess.DEVNULL,
                   stderr=subprocess.PIPE)


def _make_all(folder):
    _openssl("req", "-x509", *EC_KEY, "-keyout", CA_KEY, "-out", CA_CERT, "-days", "3650",
             "-subj", "/CN=Lintova local support CA",
             "-addext", "basicConstraints=critical,CA:TRUE",
             "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)
    _openssl("req", "-new", *EC_KEY, "-keyout", SERVER_KEY, "-out", "server.csr",
             "-subj", "/CN=localhost", cwd=folder)
    extensions = folder / "server.ext"
    extensions.write_text(SERVER_NAMES + "\nbasicConstraints=CA:FALSE\n"
                          "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n")
    _openssl("x509", "-req", "-in", "server.csr", "-CA", CA_CERT, "-CAkey", CA_KEY,
             "-set_serial", "0x" + secrets.token_hex(16), "-days", "825",
             "-extfile", extensions.name, "-out", SERVER_CERT, cwd=folder)
    # Same names, but signed by nobody the agent knows: for the certificate-failure tests.
    _openssl("req", "-x509", *EC_KEY, "-keyout", UNTRUSTED_KEY, "-out", UNTRUSTED_CERT,
             "-days", "825", "-subj", "/CN=localhost", "-addext", SERVER_NAMES, cwd=folder)
    for leftover in ("server.csr", "server.ext"):
        (folder / leftover).unlink()


def ensure_certificates(folder):
    """Makes the certificates in `folder` unless they are there; returns the folder."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    # Parallel tests start many services at once: one makes the files, the others wait.
    with open(folder / ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not (folder / UNTRUSTED_CERT).exists():
            with tempfile.TemporaryDirectory(dir=folder) as scratch:
                scratch = Path(scratch)
                _make_all(scratch)
                # The untrusted pair goes last, so its presence says the set is complete.
                for name in (CA_KEY, CA_CERT, SERVER_KEY, SERVER_CERT, UNTRUSTED_KEY,
                             UNTRUSTED_CERT):
                    os.replace(scratch / name, folder / name)
    return folder
