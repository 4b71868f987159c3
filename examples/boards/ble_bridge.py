#!/usr/bin/env python3
"""Bridges a Bluetooth LE chess board to replay --board (an example, not
tested here: it needs the board and the bleak library, pip install bleak).

It connects to the board, turns its notifications on, writes their bytes to
a FIFO, and writes the board's start command itself (a FIFO carries bytes one
way only). Then, in another shell:

    mkfifo board.fifo
    python3 examples/boards/ble_bridge.py chessnut AA:BB:CC:DD:EE:FF board.fifo
    build/replay --board chessnut:board.fifo --pgn game.pgn

Families: chessnut (Air, Pro, Go, Move), squareoff (Square Off Pro),
chesslink (Millennium boards over BLE).
"""

import asyncio
import sys

from bleak import BleakClient

# Per family: the characteristics to listen to, the one to write to, and
# the bytes that start the board's reports.
FAMILIES = {
    "chessnut": {
        "notify": ["1b7e8262-2877-41c3-b46e-cf057c562023", "1b7e8273-2877-41c3-b46e-cf057c562023"],
        "write": "1b7e8272-2877-41c3-b46e-cf057c562023",
        "start": [bytes([0x21, 0x01, 0x00])],
    },
    "squareoff": {
        "notify": ["6e400003-b5a3-f393-e0a9-e50e24dcca9e"],
        "write": "6e400002-b5a3-f393-e0a9-e50e24dcca9e",
        "start": [b"!#*", b"25#*", b"26#ISG*", b"30#R*"],
    },
    "chesslink": {
        "notify": ["49535343-1e4d-4bd9-ba61-23c647249616"],
        "write": "49535343-8841-43f4-a8d4-ecbe34729bb3",
        # "V", "W0203" and "S" with odd parity and their block checks.
        "start": [bytes([0xD6, 0xB5, 0xB6]),
                  bytes([0x57, 0xB0, 0x32, 0xB0, 0xB3, 0xB5, 0xB6]),
                  bytes([0xD3, 0xB5, 0xB3])],
    },
}


async def bridge(family, address, path):
    family_info = FAMILIES[family]
    with open(path, "wb", buffering=0) as out:
        async with BleakClient(address) as client:
            def forward(_, data):
                out.write(bytes(data))

            for uuid in family_info["notify"]:
                await client.start_notify(uuid, forward)
            for command in family_info["start"]:
                await client.write_gatt_char(family_info["write"], command, response=True)
            while client.is_connected:
                await asyncio.sleep(1)


if __name__ == "__main__":
    if len(sys.argv) != 4 or sys.argv[1] not in FAMILIES:
        sys.exit("usage: ble_bridge.py chessnut|squareoff|chesslink ADDRESS FIFO")
    asyncio.run(bridge(*sys.argv[1:]))
