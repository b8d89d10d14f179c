#!/usr/bin/python3
"""An independent Modbus slave for the lum_io tests: RTU frames over TCP.

Unit 7 holds registers 0..99 with the values 1000..1099. Prints "PORT <n>"
once it listens on 127.0.0.1 and exits as soon as its standard input closes,
so it never outlives the test that started it.
"""
import asyncio
import os
import sys
import threading

from pymodbus.datastore import (
    ModbusSequentialDataBlock,
    ModbusServerContext,
    ModbusSlaveContext,
)
from pymodbus.server.async_io import ModbusTcpServer
from pymodbus.transaction import ModbusRtuFramer


def exit_when_parent_goes():
    sys.stdin.read()
    os._exit(0)


async def serve():
    registers = ModbusSequentialDataBlock(0, [1000 + i for i in range(100)])
    unit = ModbusSlaveContext(hr=registers, zero_mode=True)
    context = ModbusServerContext(slaves={7: unit}, single=False)
    server = ModbusTcpServer(context, framer=ModbusRtuFramer, address=("127.0.0.1", 0))
    task = asyncio.ensure_future(server.serve_forever())
    await server.serving
    port = server.server.sockets[0].getsockname()[1]
    print(f"PORT {port}", flush=True)
    await task


threading.Thread(target=exit_when_parent_goes, daemon=True).start()
asyncio.run(serve())
