-- Staff uploading avatars (decoded, cropped, scaled and encoded at once):
-- the picture comes from BENCH_AVATAR_FILE, sessions from BENCH_SIDS (one
-- per line, logged in beforehand).
local sids = {}
local token = string.rep("c", 64)
local boundary = "----lvBenchBoundary"
local body

function init(args)
  for line in io.lines(os.getenv("BENCH_SIDS")) do sids[#sids + 1] = line end
  local f = assert(io.open(os.getenv("BENCH_AVATAR_FILE"), "rb"))
  local picture = f:read("*a")
  f:close()
  body = "--" .. boundary .. "\r\n" ..
         'Content-Disposition: form-data; name="avatar"; filename="avatar.png"\r\n' ..
         "Content-Type: image/png\r\n\r\n" .. picture .. "\r\n--" .. boundary .. "--\r\n"
  math.randomseed(os.time() + (tonumber(tostring({}):sub(8)) or 0))
end

function request()
  local headers = {
    ["Content-Type"] = "multipart/form-data; boundary=" .. boundary,
    ["Cookie"] = "qrn_csrf=" .. token .. "; qrn_sid=" .. sids[math.random(#sids)],
    ["X-CSRF-Token"] = token,
  }
  return wrk.format("POST", "/api/settings/avatar", headers, body)
end
