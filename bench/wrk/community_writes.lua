-- Members writing: half the requests comment on a random published post,
-- half toggle a like on one. Sessions come from BENCH_SIDS (one per line,
-- logged in beforehand), post ids from BENCH_POST_IDS.
local ids, sids = {}, {}
local token = string.rep("c", 64)
local n = 0

function init(args)
  for line in io.lines(os.getenv("BENCH_POST_IDS")) do ids[#ids + 1] = line end
  for line in io.lines(os.getenv("BENCH_SIDS")) do sids[#sids + 1] = line end
  math.randomseed(os.time() + (tonumber(tostring({}):sub(8)) or 0))
end

function request()
  n = n + 1
  local post = ids[math.random(#ids)]
  local headers = {
    ["Content-Type"] = "application/json",
    ["Cookie"] = "qrn_csrf=" .. token .. "; qrn_sid=" .. sids[math.random(#sids)],
    ["X-CSRF-Token"] = token,
  }
  if n % 2 == 0 then
    return wrk.format("POST", "/api/posts/" .. post .. "/like", headers, "")
  end
  local body = string.format('{"body":"压测评论 %d，写得不错"}', n)
  return wrk.format("POST", "/api/posts/" .. post .. "/comments", headers, body)
end
