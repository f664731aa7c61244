-- An anonymous reader of one post with a long discussion: the page, then
-- the first page of its comments as the page's script asks for it. The
-- post id comes from BENCH_THREAD_POST.
local post = "0"
local step = 0

function init(args)
  post = os.getenv("BENCH_THREAD_POST")
end

function request()
  step = step + 1
  if step % 2 == 1 then
    return wrk.format("GET", "/posts/" .. post)
  end
  return wrk.format("GET", "/api/posts/" .. post .. "/comments?page=1&page_size=20")
end
