-- Members energising random published posts with 1.0, with the sessions of
-- BENCH_SIDS and the post ids of BENCH_POST_IDS. Refusals (a member's own
-- post, the per-post cap) are answered 400 and counted apart by the script.
local ids, sids = {}, {}
local token = string.rep("c", 64)

function init(args)
  for line in io.lines(os.getenv("BENCH_POST_IDS")) do ids[#ids + 1] = line end
  for line in io.lines(os.getenv("BENCH_SIDS")) do sids[#sids + 1] = line end
  math.randomseed(os.time() + (tonumber(tostring({}):sub(8)) or 0))
end

function request()
  local headers = {
    ["Content-Type"] = "application/json",
    ["Cookie"] = "qrn_csrf=" .. token .. "; qrn_sid=" .. sids[math.random(#sids)],
    ["X-CSRF-Token"] = token,
  }
  local body = string.format('{"post_id":%s,"amount":10}', ids[math.random(#ids)])
  return wrk.format("POST", "/api/energy/energize", headers, body)
end
