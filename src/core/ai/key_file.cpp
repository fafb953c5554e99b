// placeholder
namespace torvane {}
