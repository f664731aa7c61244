-- GET /api/posts?page=N with N random among the list's pages
-- (BENCH_API_PAGES of them).
local pages = 1

function init(args)
  pages = tonumber(os.getenv("BENCH_API_PAGES")) or 1
  math.randomseed(os.time() + (tonumber(tostring({}):sub(8)) or 0))
end

function request()
  return wrk.format("GET", "/api/posts?page=" .. math.random(pages))
end
