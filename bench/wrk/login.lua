-- POST /api/auth/login as random seeded members (user<i>@bench.example, the
-- shared password BENCH_PASSWORD), with the CSRF cookie and header.
local users, password = 1, ""
local token = string.rep("b", 64)

function init(args)
  users = tonumber(os.getenv("BENCH_USERS")) or 1
  password = os.getenv("BENCH_PASSWORD") or ""
  math.randomseed(os.time() + (tonumber(tostring({}):sub(8)) or 0))
end

function request()
  local body = string.format('{"email":"user%d@bench.example","password":"%s"}',
                             math.random(users), password)
  local headers = {
    ["Content-Type"] = "application/json",
    ["Cookie"] = "qrn_csrf=" .. token,
    ["X-CSRF-Token"] = token,
  }
  return wrk.format("POST", "/api/auth/login", headers, body)
end
