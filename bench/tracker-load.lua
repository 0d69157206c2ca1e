-- wrk script for bench/tracker.sh: many simulated engines behind a trusted
-- proxy (127.0.0.1), three queries ("?") to one announcement ("+"), over a
-- pool of 50,000 (data name, engine address) pairs on 12,500 data names.
-- TRACKER_CLOSE=1 asks the tracker to close the connection after each answer.
-- Prints one line: requests/s, p50 ms, p99 ms, requests, errors (connection
-- errors, time-outs and answers other than 2xx/3xx).
local pool = 50000
local names = 12500
local id = "6ba7b810-9dad-11d1-80b4-00c04fd430c8"
local headers = {}
if os.getenv("TRACKER_CLOSE") == "1" then
  headers["Connection"] = "close"
end

request = function()
  local i = math.random(0, pool - 1)
  local name = string.format("%032x.flv", i % names)
  local address = string.format("10.1.%d.%d:8000", math.floor(i / 256) % 256, i % 256)
  local op = math.random(4) == 1 and "+" or "?"
  return wrk.format("GET", "/" .. op .. name .. "@" .. id .. "@" .. address, headers)
end

done = function(summary, latency, requests)
  local e = summary.errors
  io.write(string.format("%.0f\t%.3f\t%.3f\t%d\t%d\n", summary.requests / (summary.duration / 1e6),
    latency:percentile(50) / 1000, latency:percentile(99) / 1000, summary.requests,
    e.connect + e.read + e.write + e.status + e.timeout))
end
