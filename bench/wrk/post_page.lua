-- Anonymous reads of random published posts. The ids come from the file
-- named by BENCH_POST_IDS, one per line. No cookies: every request is a new
-- visitor, as search-engine and first-time traffic is.
local ids = {}

function init(args)
  for line in io.lines(os.getenv("BENCH_POST_IDS")) do
    ids[#ids + 1] = line
  end
  math.randomseed(os.time() + (tonumber(tostring({}):sub(8)) or 0))
end

function request()
  return wrk.format("GET", "/posts/" .. ids[math.random(#ids)])
end
