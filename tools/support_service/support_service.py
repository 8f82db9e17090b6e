#!/usr/bin/env python3
"""A local stand-in for Kestrin's support service, over real HTTPS on 127.0.0.1.

  support_service.py --certificates DIR --make-certificates   make the CA and certificates
  support_service.py --certificates DIR --port 443            serve the agent and technician
  support_service.py --certificates DIR --port 0 --control    serve a test: the chosen port
                                                               goes to stdout, controls on stdin
"""

import argparse
import sys
import threading
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))

import certificates  # noqa: E402
from agent_routes import AgentRoutes  # noqa: E402
from control import ControlLoop  # noqa: E402
from server import SupportServer  # noqa: E402
from sessions import Sessions  # noqa: E402
from technician import TechnicianDesk, TechnicianRoutes  # noqa: E402
from test_controls import TestControls  # noqa: E402


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--certificates", required=True, type=Path,
                        help="folder of the local CA and the server certificates")
    parser.add_argument("--make-certificates", action="store_true",
                        help="only make the certificates (if missing) and exit")
    parser.add_argument("--port", type=int, default=443, help="port on 127.0.0.1; 0 = free")
    parser.add_argument("--control", action="store_true",
                        help="take test controls on stdin; stop when stdin closes")
    arguments = parser.parse_args()

    folder = certificates.ensure_certificates(arguments.certificates)
    if arguments.make_certificates:
        print(folder / certificates.CA_CERT)
        return

    sessions = Sessions()
    desk = TechnicianDesk(sessions)
    controls = TestControls()
    server = SupportServer(arguments.port, folder,
                           [AgentRoutes(sessions), TechnicianRoutes(desk)], controls)
    print(server.server_address[1], flush=True)
    if not arguments.control:
        server.serve_forever()
        return
    threading.Thread(target=server.serve_forever, daemon=True).start()
    ControlLoop(controls, desk).run()
    server.shutdown()


if __name__ == "__main__":
    main()
